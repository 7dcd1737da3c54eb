// The object interface of the tag integration library ("TagIntegrationAPI.dll"): its
// entry point "TagIntegrationGetInstance" returns the interface object, whose virtual
// slots the runtime calls. The library is a closed sibling; a stand-in registered in
// the module table implements these classes.
//
//   if (CTagIntegrationInterface* integration = GetTagIntegrationInstance())
//       integration->SetApplicationIniPath(path);
#pragma once

#include <string>

// A source object of the library: its properties by number and its kind.
class CTagIntegrationSource {
public:
    // Slot 0: the text of a property (3 to 7, 19 to 22 are asked for).
    virtual std::u16string Property(int number) = 0;
    // Slot 4: the source's kind (1 driver, 2 OPC, 3 OPC UA, 4 source).
    virtual int Kind() = 0;

protected:
    ~CTagIntegrationSource() = default;
};

class CTagIntegrationInterface {
public:
    // Slot 2: 1 when the name is a device the library knows (the runtime passes 0 as
    // the flag).
    virtual int IsDevice(const char16_t* name, int flag) = 0;
    // Slot 4: the source of that name, owned by the library; null when it has none.
    virtual CTagIntegrationSource* GetSource(const char16_t* name) = 0;
    // Slot 5: the application file's path, once per start-up.
    virtual void SetApplicationIniPath(const char16_t* path) = 0;

protected:
    ~CTagIntegrationInterface() = default;
};

// The library's entry point form.
using TagIntegrationGetInstanceEntry = CTagIntegrationInterface*();
