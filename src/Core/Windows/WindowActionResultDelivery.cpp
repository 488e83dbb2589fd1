#include "Core/Windows/WindowActionResultDelivery.h"

#include <utility>

namespace Vorazar {

void WindowActionResultDelivery::finishSubmission(bool accepted)
{
    if (m_isDeferred)
        return;
    finish(accepted);
}

void WindowActionResultDelivery::finish(bool result)
{
    if (m_isFinished)
        return;
    m_isFinished = true;
    // Taken out first: the completion may release this object.
    Completion completion = std::exchange(m_completion, nullptr);
    if (completion)
        completion(result);
}

} // namespace Vorazar
