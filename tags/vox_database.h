// CVoxDatabase: the tag database object, made by the first DBOpen and destroyed by the
// last DBClose or at shut-down.
#pragma once

class CVoxDatabase {
public:
    CVoxDatabase() = default;
    CVoxDatabase(const CVoxDatabase&) = delete;
    CVoxDatabase& operator=(const CVoxDatabase&) = delete;
    virtual ~CVoxDatabase() = default;

    // Saves what must survive (retentive values, event settings) and empties the
    // database. Nothing is held yet.
    void SaveAndClear() {}
};
