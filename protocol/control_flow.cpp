#include "protocol/control_flow.h"

#include <stdexcept>

namespace biss {

void ControlCommunicationFlow::requireIncomplete() const {
    if (isComplete()) throw std::overflow_error("call lastReceivedCds on completed communication part");
}

}  // namespace biss
