// The objects that the runtime hands to the security and localisation core library so
// that it can call back: the security callback, the translator, the tracer and the
// tag access. Start-up creates them and hands over the first three; DBOpen hands over
// the tag access with the security context.
#pragma once

class CSecurityCallBack {
public:
    virtual ~CSecurityCallBack() = default;
};

namespace VoxTaneInterfaces {

class CTranslator {
public:
    virtual ~CTranslator() = default;
};

class CTracer {
public:
    virtual ~CTracer() = default;
};

class CTagAccess {
public:
    virtual ~CTagAccess() = default;
};

} // namespace VoxTaneInterfaces
