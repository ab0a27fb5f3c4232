/*
 * Follows log lines from the logging calls to the two places they end up: the observers and the
 * log file. The level, the observers and the open file are shared by the whole process, so each
 * test holds a LogLevelGuard, and observers are taken out again by their token. The tests cover
 * which lines pass the level, how script console kinds map to levels, when a file is opened and
 * under what name, where long lines are cut, and logging from several threads. File contents are
 * read after closeLogFile.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/log.h"
#include "tests/support/test_support.h"

using namespace vorel;

namespace {

// Records what passes the filter while it lives.
struct Recorder {
  // Level and text of each line, in the order received. The text is copied, as a string_view need
  // not stay valid after the call.
  std::vector<std::pair<int32_t, std::string>> lines;
  int token;
  Recorder() {
    // The observer holds the address of this object, so a Recorder must stay where it was built
    // until its destructor removes the observer.
    token = addLogObserver([this](int32_t level, std::string_view text) { lines.emplace_back(level, std::string(text)); });
  }
  ~Recorder() { removeLogObserver(token); }
};

// Takes the level when it is created and puts it back at the end, closing any log file as well.
// Tests declare it first, so it is destroyed after the Recorder.
struct LogLevelGuard {
  int32_t saved = logLevel();
  ~LogLevelGuard() {
    setLogLevel(saved);
    closeLogFile();
  }
};

}  // namespace

TEST(Log, DefaultLevelFiltersDebugAndInfo) {
  LogLevelGuard guard;
  setLogLevel(LOG_WARNING);
  Recorder r;
  logMessage(LOG_DEBUG, "d %d", 1);
  logMessage(LOG_INFO, "i");
  logMessage(LOG_WARNING, "w %s", "x");
  logMessage(LOG_ERROR, "e");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], std::make_pair(int32_t{LOG_WARNING}, std::string("w x")));
  EXPECT_EQ(r.lines[1].first, LOG_ERROR);
}

TEST(Log, ConsoleBypassesLevelAndMapsKinds) {
  LogLevelGuard guard;
  setLogLevel(LOG_ALWAYS);
  Recorder r;
  logScriptConsole(0, "dbg");
  // Kinds 0 to 3 are known, from debug to error; the numbers just outside, 4 and -1, are dropped
  // without a line.
  logScriptConsole(3, "err");
  logScriptConsole(4, "ignored");
  logScriptConsole(-1, "ignored");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].first, LOG_JS_DEBUG);
  EXPECT_EQ(r.lines[1].first, LOG_JS_ERROR);
  EXPECT_STREQ(logLevelName(LOG_JS_ERROR), "JS:ERROR");
}

TEST(Log, FileLinesAndOnlyExactTrueEnables) {
  LogLevelGuard guard;
  test::TempDir dir;
  std::string work = dir.path() + "/work/";

  // The switch is compared as exact text, so "TRUE" does not turn the file on.
  openLogFile({false, dir.path(), "TRUE", work});
  EXPECT_FALSE(logFileEnabled());

  openLogFile({false, dir.path(), "true", work});
  ASSERT_TRUE(logFileEnabled());
  EXPECT_EQ(logFilePath(), work + "log/log.txt");
  // The missing folder is created rather than dropping every line.
  logMessage(LOG_ERROR, "first %d", 7);
  logScriptConsole(1, "from script");
  // Dropped by the level, which this test leaves as it found it; it has to be above LOG_DEBUG.
  logMessage(LOG_DEBUG, "filtered");
  closeLogFile();
  logMessage(LOG_ERROR, "after close");

  std::string content = test::readFile(work + "log/log.txt");
  std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]ERROR:first 7\n)"
                  R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]JS:INFO:from script\n)");
  // regex_match must cover the whole content, so a "filtered" or "after close" line in the file
  // would fail here.
  EXPECT_TRUE(std::regex_match(content, line)) << content;
}

TEST(Log, DebugModeWritesTimeStampedFileUnderDocuments) {
  LogLevelGuard guard;
  test::TempDir dir;
  // With the first field true the file opens although the switch text is empty.
  openLogFile({true, dir.path(), "", dir.path() + "/"});
  ASSERT_TRUE(logFileEnabled());
  std::string path = logFilePath();
  // The name is the date, then hours, minutes and seconds, as in 20200102_03-04-05-log.txt.
  EXPECT_TRUE(std::regex_match(path, std::regex(".*/games/log/\\d{8}_\\d{2}-\\d{2}-\\d{2}-log\\.txt")))
      << path;
  logMessage(LOG_WARNING, "hello");
  closeLogFile();
  EXPECT_NE(test::readFile(path).find("]WARNING:hello\n"), std::string::npos);
}

TEST(Log, ThreadsGetDistinctNumbersAndLogConcurrently) {
  LogLevelGuard guard;
  int32_t mine = currentThreadLogId();
  // Asking again on the same thread gives the same number.
  EXPECT_EQ(currentThreadLogId(), mine);
  std::vector<int32_t> ids(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&ids, i] {
      // Each thread writes its own element, and the vector is read after the joins, so no lock is
      // needed.
      ids[i] = currentThreadLogId();
      for (int k = 0; k < 50; ++k) logMessage(LOG_DEBUG, "quiet %d", k);
    });
  }
  // Changing the level while others log must be safe.
  for (int k = 0; k < 100; ++k) setLogLevel(k % 2 ? LOG_WARNING : LOG_ALWAYS);
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(ids[i], mine);
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(ids[i], ids[j]);
  }
}

TEST(Log, LongLinesAreWrittenWhole) {
  LogLevelGuard guard;
  setLogLevel(LOG_WARNING);
  Recorder r;
  const std::string longText(5000, 'x');
  // The number after the long text shows that formatting went on to the end: 5000 letters and "|9"
  // must arrive as 5002 bytes.
  logMessage(LOG_ERROR, "%s|%d", longText.c_str(), 9);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].second, longText + "|9");
}

// A name or reply of megabytes is cut at 16 KiB, after a whole character,
// in the line observers see and in the file; a console line is written cut
// and observed whole.
TEST(Log, LinesPastSixteenKibibytesAreCut) {
  LogLevelGuard guard;
  setLogLevel(LOG_WARNING);
  test::TempDir dir;
  std::string work = dir.path() + "/work/";
  openLogFile({false, dir.path(), "true", work});
  Recorder r;
  // The single "a" shifts the two-byte characters by one, so that the cut lands between the two
  // bytes of one of them.
  std::string name = "a";
  for (int i = 0; i < 20000; ++i) name += "\u00e9";  // two bytes each: the cut falls inside one
  logMessage(LOG_WARNING, "gl.getExtension(%s) not implemented!", name.c_str());
  const std::string script(100000, 's');
  logScriptConsole(1, script);
  closeLogFile();
  ASSERT_EQ(r.lines.size(), 2u);
  // 16 KiB with room for the note, less the first byte of the character
  // the cut falls into.
  const std::string kept = "gl.getExtension(a" + name.substr(1, 16 * 1024 - 48 - 18);
  // The format without its %s has 34 bytes and the name 40001, 40035 together; less the 16335
  // kept, the note reports 23700 more bytes.
  const size_t total = std::string("gl.getExtension() not implemented!").size() + name.size();
  const std::string cut = kept + " ... (" + std::to_string(total - kept.size()) + " more bytes not logged)";
  EXPECT_EQ(r.lines[0].second, cut);
  // The observer gets all 100000 bytes of the console line, though the file gets the cut form.
  EXPECT_EQ(r.lines[1].second, script);
  std::string content = test::readFile(work + "log/log.txt");
  EXPECT_NE(content.find("]WARNING:" + cut + "\n"), std::string::npos);
  // One-byte letters need no step back, so the full 16336 bytes are kept and 83664 are reported.
  EXPECT_NE(content.find("]JS:INFO:" + script.substr(0, 16 * 1024 - 48) + " ... (" +
                         std::to_string(script.size() - (16 * 1024 - 48)) + " more bytes not logged)\n"),
            std::string::npos);
  // Two cut lines take about 32 KiB together; the uncut script alone would pass this bound.
  EXPECT_LT(content.size(), size_t{40} << 10);
}

TEST(Log, TaggedLinesPassTheLevelToTheFileAndToWrittenLineObserversOnly) {
  LogLevelGuard guard;
  setLogLevel(LOG_ALWAYS);
  test::TempDir dir;
  std::string work = dir.path() + "/work/";
  openLogFile({false, dir.path(), "true", work});
  Recorder r;
  std::vector<std::pair<std::string, std::string>> written;
  int token = addWrittenLineObserver(
      [&](std::string_view tag, std::string_view text) { written.emplace_back(std::string(tag), std::string(text)); });
  // A tagged line has no level. It is written even at LOG_ALWAYS, and the Recorder, which watches
  // lines by level, does not see it.
  writeLogLine("SHELL", "[12:03:04.005] moveFile [第42行] Copy Success");
  // Lines of a level go to both kinds, under the level's name, cut as written.
  logMessage(LOG_ALWAYS, "%s", std::string(20 * 1024, 'x').c_str());
  // The same call removes either kind of observer. The next line is therefore missing from the two
  // counted below.
  removeLogObserver(token);
  writeLogLine("SHELL", "after the watch");
  closeLogFile();
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].first, LOG_ALWAYS);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], (std::pair<std::string, std::string>{"SHELL", "[12:03:04.005] moveFile [第42行] Copy Success"}));
  EXPECT_EQ(written[1].first, logLevelName(LOG_ALWAYS));
  EXPECT_LE(written[1].second.size(), 16u * 1024);
  EXPECT_NE(written[1].second.find("more bytes not logged"), std::string::npos);
  std::string content = test::readFile(work + "log/log.txt");
  std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]SHELL:\[12:03:04\.005\] moveFile \[第42行\] Copy Success\n)");
  // The SHELL line first, whole; the long line follows it.
  const std::string firstLine = content.substr(0, content.find('\n') + 1);
  EXPECT_TRUE(std::regex_match(firstLine, line)) << firstLine.substr(0, 200);
  // Searching on from the end of the first line shows that the text was not written a second time.
  EXPECT_EQ(content.find("Copy Success", firstLine.size()), std::string::npos) << "the SHELL line once";
}
