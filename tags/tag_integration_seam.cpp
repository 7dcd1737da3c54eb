// Placeholder of the tag integration library's loader: no library, no interface.
#include "tags/tag_integration_seam.h"

CTagIntegrationInterface* GetTagIntegrationInstance() {
    return nullptr;
}
