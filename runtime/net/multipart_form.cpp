/*
 * Turns a JSON object into name and value pairs and joins such pairs with one file into a
 * multipart/form-data body. The text fields go first in their given order, then the file part,
 * then the closing delimiter. The content type and the body belong together, because a receiver
 * splits the body at the boundary that the content type names.
 */
#include "runtime/net/multipart_form.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>

#include "platform/foundation/json_reader.h"

namespace vorel {

namespace {

std::string quotedName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out + "\"";
}

std::string randomBoundary() {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string out = "----VorelFormBoundary";
  // Masking with 15 keeps the index within the sixteen digits: a draw of 0x2B gives 11, which is
  // 'b'.
  for (int i = 0; i < 24; ++i) out += kDigits[device() & 15];
  return out;
}

}  // namespace

FormFields formFieldsFromJson(std::string_view json) {
  FormFields fields;
  if (json.empty()) return fields;
  rapidjson::Document document;
  // Text that does not parse and a top-level array both give the empty list that empty input
  // gives.
  if (!parseJson(json, &document) || !document.IsObject()) return fields;
  for (auto& member : document.GetObject()) {
    std::string name(member.name.GetString(), member.name.GetStringLength());
    const rapidjson::Value& value = member.value;
    if (value.IsString()) {
      fields.emplace_back(std::move(name), std::string(value.GetString(), value.GetStringLength()));
    } else if (value.IsNumber() || value.IsBool()) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      value.Accept(writer);
      fields.emplace_back(std::move(name), std::string(buffer.GetString(), buffer.GetSize()));
    }
  }
  return fields;
}

MultipartForm buildMultipartForm(const FormFields& fields, const std::string& fileField,
                                 const std::string& fileName, std::string_view fileBytes) {
  // A boundary that stands in the content would cut it: draw again.
  std::string boundary = randomBoundary();
  // The boundary is captured by reference, so each pass of the loop below tests the newest draw.
  auto appearsIn = [&boundary, &fields, fileBytes]() {
    if (fileBytes.find(boundary) != std::string_view::npos) return true;
    for (const auto& [name, value] : fields) {
      if (value.find(boundary) != std::string::npos) return true;
    }
    return false;
  };
  while (appearsIn()) boundary = randomBoundary();

  MultipartForm form;
  form.contentType = "multipart/form-data; boundary=" + boundary;
  for (const auto& [name, value] : fields) {
    form.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quotedName(name) + "\r\n\r\n";
    form.body += value + "\r\n";
  }
  form.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quotedName(fileField) +
               "; filename=" + quotedName(fileName) + "\r\nContent-Type: application/octet-stream\r\n\r\n";
  form.body.append(fileBytes.data(), fileBytes.size());
  // The CRLF in front belongs to the delimiter, so the file's bytes arrive unchanged whether or
  // not they end in a newline.
  form.body += "\r\n--" + boundary + "--\r\n";
  return form;
}

}  // namespace vorel
