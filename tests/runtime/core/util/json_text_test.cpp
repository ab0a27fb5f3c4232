/*
 * Checks that a parsed JSON value is written back without spaces, and that lines logged through
 * logMessage reach an added log observer.
 */
#include "runtime/core/util/json_text.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "platform/foundation/log.h"

using namespace vorel;

TEST(JsonToString, WritesCompactJson) {
  struct Case {
    const char* input;
    const char* compact;
  };
  for (Case c : {Case{"{ \"a\" : [ 1 , 2.5 , true , null ] ,\n \"b\" : { } }", "{\"a\":[1,2.5,true,null],\"b\":{}}"},
                 Case{"\"line\\nbreak \\u4e2d\"", "\"line\\nbreak \xE4\xB8\xAD\""}, Case{"[]", "[]"},
                 Case{"-0.0", "-0.0"}}) {
    SCOPED_TRACE(c.input);
    rapidjson::Document doc;
    doc.Parse(c.input);
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(jsonToString(doc), c.compact);
  }
}

TEST(PlatformLogBridge, PlatformLinesReachTheRuntimeLog) {
  std::vector<std::pair<int32_t, std::string>> seen;
  // The observer may also see lines from other code, so only those with the marker are kept.
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (text.find("bridge-check") != std::string_view::npos) seen.emplace_back(level, std::string(text));
  });
  logMessage(LOG_ERROR, "bridge-check %d", 42);
  logMessage(LOG_WARNING, "bridge-check warn");
  logMessage(LOG_DEBUG, "bridge-check debug");  // below the default minimum
  // The observer holds a reference to the local vector, so it has to be removed before the test
  // ends.
  removeLogObserver(token);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, LOG_ERROR);
  EXPECT_EQ(seen[0].second, "bridge-check 42");
  EXPECT_EQ(seen[1].first, LOG_WARNING);
}
