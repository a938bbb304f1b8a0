#include <memory>
#include <new>

#include "include/Haldrik.h"
#include "src/BISS/legacy_biss_handle.h"

namespace {

using legacy::Result;

Result checkDriverVersion(legacy::InterfaceType type, char* text) {
    if (type > legacy::InterfaceType::kv1uAlternative) return Result::InvalidInterface;
    if (text == nullptr) return Result::InvalidParameter;

    // The handle is too large for the stack of a thread that the host may have kept small.
    const auto handle = std::make_unique<legacy::LegacyBissHandle>();
    if (auto result = handle->SetInterface(type, ""); failed(result)) return result;
    return handle->GetInterfaceInfo(legacy::InfoText::driverVersion, text);
}

}  // namespace

int32_t HALDRIK_CALL CheckDriverVersion(uint32_t eInterface, char* text) {
    try {
        return static_cast<int32_t>(checkDriverVersion(static_cast<legacy::InterfaceType>(eInterface), text));
    } catch (const std::bad_alloc&) {
        return HALDRIK_OUT_OF_MEMORY;
    } catch (...) {
        return HALDRIK_INTERNAL_FAILURE;
    }
}
