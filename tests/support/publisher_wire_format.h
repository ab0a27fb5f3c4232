#pragma once
// The publisher API server's half of its wire format, written from the rule
// rather than with the client's codec, so tests do not check the code
// against itself. A scrambled body is the JSON in base64, each character
// shifted by the table entry at its position and written as a number, the
// numbers joined by "_" between "x" and "y", the whole gzip-compressed.

#include <string>

namespace vorel::test {

// The table the client uses unless a setting gives another.
extern const std::string kPublisherWireTable;

std::string gzipBytes(const std::string& bytes);
// The bytes of one whole gzip stream; "" when the stream is broken or cut.
std::string gunzipBytes(const std::string& bytes);

// Standard base64 with padding, on one line.
std::string base64Text(const std::string& bytes);

// "x" then each character's shifted number, joined by "_", then "y".
std::string scrambleText(const std::string& text, const std::string& table = kPublisherWireTable);

// A reply body as the server sends it.
std::string scrambledReply(const std::string& json, const std::string& table = kPublisherWireTable);
// The JSON text of a scrambled request body (base64 line breaks skipped);
// "" when the body is not in the format.
std::string unscrambledRequest(const std::string& body, const std::string& table = kPublisherWireTable);

}  // namespace vorel::test
