#pragma once
// The body of a file upload: multipart/form-data with text fields and one
// file part, as browsers send forms. Field and file names are quoted; a
// double quote, CR and LF in them are sent as %22, %0D and %0A. The
// boundary is random and checked against the content.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct MultipartForm {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string body;
};

// The string, number and boolean members of a JSON object text, in member
// order; anything else adds nothing.
FormFields formFieldsFromJson(std::string_view json);

MultipartForm buildMultipartForm(const FormFields& fields, const std::string& fileField,
                                 const std::string& fileName, std::string_view fileBytes);

}  // namespace vorel
