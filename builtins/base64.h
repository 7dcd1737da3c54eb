// The content coders of the mail client: CMIMECode is the base of a coder, CBase64 the
// standard Base64 form (the alphabet "A".."Z", "a".."z", "0".."9", "+", "/", padded with
// "=" to a multiple of four, no line breaks) used for the AUTH LOGIN exchange.
//
//   CBase64 coder;
//   std::u16string text;
//   coder.Encode(text, bytes, 3); // "YWJj" for "abc"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CMIMECode {
public:
    virtual ~CMIMECode() = default;
    // Decodes the text into `out`; returns the number of bytes written.
    virtual int Decode(const char* text, unsigned char* out) = 0;
    // The coded text of `count` bytes.
    virtual void Encode(std::u16string& out, const unsigned char* bytes, int count) = 0;
};

class CBase64 : public CMIMECode {
public:
    // The 64 characters of the alphabet, in the order of their values.
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // Writes the bytes of the Base64 text into `out` (which must hold the text's length
    // plus one bytes; that much is cleared first) and returns their number. "=" is skipped
    // wherever it stands; 0 when either argument is null, the text is empty, or it holds
    // any other character outside the alphabet (a blank or a line break included).
    int Decode(const char* text, unsigned char* out) override;
    // The Base64 text of the bytes; empty for null bytes.
    void Encode(std::u16string& out, const unsigned char* bytes, int count) override;
    // The Base64 text of the text's UTF-8 form with its terminating zero byte; empty when
    // the text does not convert (an unpaired surrogate).
    virtual std::u16string EncodeWide(std::u16string_view text);

private:
    // The bytes being encoded and what the accumulator holds of them.
    const unsigned char* bytes_ = nullptr;
    int count_ = 0;
    int bits_held_ = 0;
    uint32_t accumulator_ = 0;
};
