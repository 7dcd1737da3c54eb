// CPelTranslationData: the translation tables read from "Translation.trn" and its
// additional files. Start-up creates the object; the tables come with the translation
// layer.
#pragma once

class CPelTranslationData {
public:
    CPelTranslationData() = default;
    CPelTranslationData(const CPelTranslationData&) = delete;
    CPelTranslationData& operator=(const CPelTranslationData&) = delete;
    virtual ~CPelTranslationData() = default;
};
