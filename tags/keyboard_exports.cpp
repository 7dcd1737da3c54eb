// The keyboard export. It takes no lock of its frame: the settings and the tag data are
// gathered under RuntimeLock, and the keyboard is shown without it (it is modal).
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "tags/virtual_keyboard.h"

VX_EXPORT int VXShowVirtualKeyboard(void* window, const char16_t* keyboard_name, int standard_flag,
                                    char16_t* text, int length, int x, int y, int keyboard_type,
                                    const CVar* var, double minimum, double maximum,
                                    const CKeyboardOptions* options) {
    return run_guarded(u"VXShowVirtualKeyboard", 0, [&] {
        return ShowVirtualKeyboard(window, keyboard_name, standard_flag, text, length, x, y,
                                   keyboard_type, var, minimum, maximum, options);
    });
}
