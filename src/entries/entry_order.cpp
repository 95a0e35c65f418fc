#include "entries/entry_order.h"

namespace {

// The index of "ancestry" among the words of TARVIK_ORDER.
constexpr int ANCESTRY = 1;

}  // namespace

bool order_accepted(const Settings& settings) { return setting_accepted(settings, Setting::ORDER); }

bool ancestry_order_wanted(const Settings& settings) {
    return setting_choice(settings, Setting::ORDER) == ANCESTRY;
}
