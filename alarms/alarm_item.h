// CAlarmItem: one alarm record of the alarm list. Declared here so that the runtime
// can hold alarm items by pointer; the alarm subsystem gives it its fields, its
// constructor (seven empty texts, every other field cleared) and its destructor.
#pragma once

struct CAlarmItem {
    // Fields follow with the alarm subsystem.
};
