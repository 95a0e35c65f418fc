#include "entries/entry_order.h"

#include <string>

#include "engine/choice.h"

namespace {

// The words of TARVIK_ORDER: "listed" (unset or empty too), "ancestry".
constexpr const char* ORDERS[] = {"listed", "ancestry"};
constexpr int ANCESTRY = 1;

}  // namespace

bool order_accepted() { return accepted_choice(ORDER_VARIABLE, ORDERS) >= 0; }

bool ancestry_order_wanted() {
    std::string value;
    return variable_choice(ORDER_VARIABLE, ORDERS, value) == ANCESTRY;
}
