// vorel-x-input on a display where other programs' windows come and go
// (vorel-x-passing-windows): a window gone between being listed and being
// read is not there; the windows that stay are listed and seen.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tests/support/x_input_program.h"

namespace vorel::x_input_windows {

// Waits (90 s at most) until the window "stays" is listed, then lists the
// windows and looks for the white of "stays" 30 times each while windows
// pass beside it; says how many of them failed.
const char* const kLooker = R"sh(
passing="$1"; x="$2"; out="$3"
"$passing" > "$out/passing.out" &
pid=$!
for i in $(seq 900); do
  grep -q going "$out/passing.out" && break
  sleep 0.1
done
grep -q going "$out/passing.out" || { echo "no windows passed"; kill $pid; exit 3; }
failed=0
for i in $(seq 30); do
  "$x" windows > "$out/windows.txt" 2>> "$out/x.err" || failed=$((failed + 1))
  "$x" seen stays 10 10 20 20 ffffff 0 400 5 > /dev/null 2>> "$out/x.err" || failed=$((failed + 1))
done
kill $pid
wait $pid
echo "failed $failed"
)sh";

TEST(XInputWindows, WindowsThatGoWhileListedAreLeftOutAndTheOthersAreStillSeen) {
  if (const std::string why = test::whyXInputCannotRun(); !why.empty()) GTEST_SKIP() << why;
  test::TempDir dir;
  const test::ProcessRun run = test::runProcessInWindow(
      {"/bin/sh", "-c", kLooker, "sh", test::passingWindowsProgram(), test::xInputProgram(), dir.path()},
      dir.file("home"), 300);
  EXPECT_NE(run.out.find("failed 0\n"), std::string::npos) << run.out << run.err << test::readFile(dir.file("x.err"));
  EXPECT_NE(test::readFile(dir.file("windows.txt")).find("0 0 100 100 stays"), std::string::npos)
      << test::readFile(dir.file("windows.txt"));
}

}  // namespace vorel::x_input_windows
