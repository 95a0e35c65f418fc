// The compile rule: a source compiles when every ancestor named on a
// `global type NAME from ANCESTOR` line is a built-in class or a compiled
// entry the session can see, and no chain of ancestors climbed from it meets
// a class twice. This file knows the syntax, the built-in classes and the
// climb; which entries are visible is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generation.h"

namespace orcaref {

struct AncestorUse {
    std::string ancestor;    // as written
    std::uint32_t line = 0;  // 1-based
};

// The ancestors a source names, each once (the first line that names it wins).
std::vector<AncestorUse> ancestor_uses(std::string_view source);
// The ancestor of the first line that names one: the parent of the source's
// class, or empty. It stops at that line, near the head of an export, so a
// climb up a chain of classes reads little of each source on it.
std::string_view first_ancestor(std::string_view source);
bool is_builtin_class(std::string_view name);
// Lower case and sorted.
std::span<const std::string_view> builtin_classes();

// `is_visible` answers for an ancestor that is not built in.
std::vector<AncestorUse> undefined_ancestors(
    const std::vector<AncestorUse>& uses, const std::function<bool(std::string_view)>& is_visible);

// Climbs from the class `entry` to `ancestor`, and on from each class to the
// parent `parent_of` names (empty for a class defined nowhere). Gives the
// classes met, as written, up to the first met twice, `a b c b`; empty when
// the climb ends at a built-in class or at an undefined one. Each step meets
// a class not met before, so it ends within the length of the chain.
using ParentOf = std::function<std::string(std::string_view)>;
std::vector<std::string> inheritance_cycle(std::string_view entry, std::string_view ancestor,
                                           const ParentOf& parent_of);

// An ancestor that keeps a source from compiling: defined nowhere, or the
// first step of a climb that comes back to a class already met.
struct AncestorFault {
    AncestorUse use;
    std::vector<std::string> cycle;  // empty for an undefined ancestor
};

// `undefined ancestor u_x`, `inheritance cycle: a from b from a`.
std::string fault_text(const AncestorFault& fault);

struct CompileProblem {
    std::string number;
    std::string text;
    std::uint32_t line = 0;
};

std::vector<CompileProblem> compile_problems(std::string_view entry_name,
                                             const std::vector<AncestorFault>& faults);
void deliver_compile_problems(const std::vector<CompileProblem>& problems,
                              CompileCallback callback, void* user_data);

}  // namespace orcaref
