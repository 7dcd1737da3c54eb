// The tag integration library's interface object, as far as the start-up options use
// it. GetTagIntegrationInstance answers null until the library's loader is built.
//
//   if (CTagIntegrationInterface* integration = GetTagIntegrationInstance())
//       integration->SetApplicationIniPath(path);
#pragma once

class CTagIntegrationInterface {
public:
    virtual ~CTagIntegrationInterface() = default;
    // Takes the application file's path, once per start-up.
    virtual void SetApplicationIniPath(const char16_t* path) = 0;
};

// The tag integration interface, or null when it cannot be obtained (always, for now).
CTagIntegrationInterface* GetTagIntegrationInstance();
