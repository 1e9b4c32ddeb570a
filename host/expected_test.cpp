/*
 * Checks that a result keeps its value or error through move construction and assignment, cannot
 * be copied, and asserts when the member it does not hold is read, for both the general template
 * and its void specialization.
 */
#include "host/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace host {
namespace {

using Result = Expected<std::unique_ptr<int>, std::string>;

static_assert(!std::is_copy_constructible_v<Result> && !std::is_copy_assignable_v<Result>,
              "a result is consumed once, not copied");
static_assert(!std::is_copy_constructible_v<Expected<void, std::string>>);

TEST(Expected, HoldsAValueOrAnErrorAcrossMoves) {
  Result value = std::make_unique<int>(7);
  Result error = unexpected(std::string("no"));
  Result moved = std::move(value);
  ASSERT_TRUE(moved);
  EXPECT_EQ(**moved, 7);
  // The target goes from value to error, so assignment must destroy the unique_ptr before it
  // builds the string in the same union storage.
  moved = std::move(error);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "no");

  Expected<void, std::string> done;
  Expected<void, std::string> failed = std::string("bad");
  EXPECT_TRUE(done);
  done = std::move(failed);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "bad");
}

// Reading the member a result does not hold is caught in builds with
// assertions on (the sanitizer builds of CI among them).
TEST(ExpectedDeathTest, ReadingTheInactiveMemberAsserts) {
  // Each death check re-executes the test binary instead of only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Result error = unexpected(std::string("no"));
  Result value = std::make_unique<int>(1);
  Expected<void, std::string> done;
  EXPECT_DEBUG_DEATH((void)error.value(), "value\\(\\) of an error");
  // operator* reads through value(), hence the same message.
  EXPECT_DEBUG_DEATH((void)*error, "value\\(\\) of an error");
  EXPECT_DEBUG_DEATH((void)value.error(), "error\\(\\) of a value");
  EXPECT_DEBUG_DEATH((void)done.error(), "error\\(\\) of a success");
}

}  // namespace
}  // namespace host
