// CScreenList: the screens that the viewer registered with their mnemonics.
#pragma once

class CScreenList {
public:
    // Deletes every registered screen. None is held yet.
    void DeleteAllNodes() {}
};
