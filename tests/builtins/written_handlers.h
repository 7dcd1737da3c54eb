// The built-in functions whose handlers are written, by catalogue number (-1 the FOR
// step). Writing a handler adds its number here: the sweep then calls it with every kind
// of argument, and the placeholder test stops expecting its "not available" answer.
#pragma once

struct CWrittenHandler {
    int number;
    // IF hands back a copy of an argument, whatever its type.
    bool copies_an_argument = false;
};

inline constexpr CWrittenHandler written_handlers[] = {
    {-1},      // FOR step
    {0, true}, // IF
    {140},     // SETBIT
    {304},     // RUNGLOBALPROCEDUREONSERVER
};

inline bool is_written_handler(int number) {
    for (const CWrittenHandler& handler : written_handlers)
        if (handler.number == number)
            return true;
    return false;
}
