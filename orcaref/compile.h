// The compile rule: a source compiles when every ancestor named on a
// `global type NAME from ANCESTOR` line is a built-in class or a compiled
// entry the session can see. This file knows the syntax and the built-in
// classes; which entries are visible is the caller's business.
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
bool is_builtin_class(std::string_view name);
// Lower case and sorted.
std::span<const std::string_view> builtin_classes();

// `is_visible` answers for an ancestor that is not built in.
std::vector<AncestorUse> undefined_ancestors(
    const std::vector<AncestorUse>& uses, const std::function<bool(std::string_view)>& is_visible);

struct CompileProblem {
    std::string text;
    std::uint32_t line = 0;
};

std::vector<CompileProblem> compile_problems(std::string_view entry_name,
                                             const std::vector<AncestorUse>& undefined);
void deliver_compile_problems(const std::vector<CompileProblem>& problems,
                              CompileCallback callback, void* user_data);

}  // namespace orcaref
