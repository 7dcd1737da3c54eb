// CLogDebug: one of the two trace log objects of the application object (the runtime's
// and the development environment's), with the window list that a host reads while it
// has collection switched on.
#pragma once

class CLogDebug {
public:
    CLogDebug() = default;
    CLogDebug(const CLogDebug&) = delete;
    CLogDebug& operator=(const CLogDebug&) = delete;
    virtual ~CLogDebug() = default;
};
