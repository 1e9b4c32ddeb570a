/*
 * Checks impl blocks by the printed tokens of a generator for a type called Pair. The table tests
 * run emit(), which applies a Settings value to one builder, finishes it and prints the whole
 * output. The remaining tests drive the builder by hand to pin down its life cycle: which
 * where-clause an impl changes, the order of its functions, and what reaches the generator when a
 * builder is moved, finished twice, left unfinished or cut short by an abort.
 */
#include "loomkit/generate/impl_for.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loomkit/generate/generate_item.h"
#include "loomkit/generate/generate_test_support.h"

namespace loomkit::generate {
namespace {

using testing::make_generator;

using Names = std::vector<std::string>;

// The settings a derive gives an impl block; absent lists are not set.
struct Settings {
  // Printed twice, in the impl's own list and in the trait's arguments, while the two generic
  // lists below go to one place each.
  std::optional<std::vector<std::string>> lifetimes;
  std::optional<std::vector<std::string>> impl_generics;
  std::optional<std::vector<std::string>> trait_generics;
  bool modify = false;   // call modify_generic_constraints with a no-op
  bool show_fn = false;  // add `fn show(&self) {}`
};

// Builds one impl block for Pair and returns everything the generator holds as text, with the
// tokens spaced apart by to_string().
std::string emit(std::string_view generics_and_where, const Settings& settings,
                 std::string trait = "Show") {
  Generator generator = make_generator("Pair", generics_and_where);
  {
    // The inner scope releases the builder, and runs its destructor check, before the generator it
    // points to is consumed.
    ImplFor impl = generator.impl_for(std::move(trait));
    if (settings.lifetimes) impl.with_lifetimes(*settings.lifetimes);
    if (settings.impl_generics) impl.with_impl_generics(*settings.impl_generics);
    if (settings.trait_generics) impl.with_trait_generics(*settings.trait_generics);
    // Even a no-op matters here: on a type with a generic list it creates the impl's own
    // where-clause, which then prints as `where` with nothing after it. Success is also returned
    // when the callback is skipped.
    if (settings.modify) {
      EXPECT_TRUE(impl.modify_generic_constraints(
          [](const parse::Generics&, parse::GenericConstraints&) { return Result<void>(); }));
    }
    if (settings.show_fn) {
      FnBuilder show = impl.add_fn("show");
      show.with_self_arg(FnSelfArg::SelfRef);
      EXPECT_TRUE(std::move(show).body([](StreamBuilder&) { return Result<void>(); }));
    }
    std::move(impl).finish();
  }
  return std::move(generator).finish().to_string();
}

TEST(ImplForTest, Heads) {
  const Settings none;
  const Settings pair_show{Names{"x"}, Names{"C"}, Names{"C"}, false, true};
  const Settings lifetime_only{Names{"x"}, std::nullopt, std::nullopt, false, false};
  const Settings modify{std::nullopt, std::nullopt, std::nullopt, true, false};
  struct Case {
    const char* name;
    std::string_view generics_and_where;
    const Settings& settings;
    std::string_view expected;
  };
  // An empty generic list and an absent one are different inputs: `<>` is kept and printed on both
  // the impl and the type, while no list prints nothing. Defaults such as `= u8` are dropped from
  // the head, but the const parameter keeps its type there and only its name after Pair.
  const Case cases[] = {
      {"generics, all settings", "<'a, T: Clone> where T: Default", pair_show,
       "impl < 'x , 'a , T : Clone , C > Show < 'x , C > for Pair < 'a , T > where T : Default "
       "{ fn show ( & self , ) {} }"},
      {"no generics, all settings", "", pair_show,
       "impl < 'x , C > Show < 'x , C > for Pair { fn show ( & self , ) {} }"},
      {"no settings at all", "", none, "impl Show for Pair {}"},
      {"extra lifetime appears twice", "<T>", lifetime_only,
       "impl < 'x , T > Show < 'x > for Pair < T > {}"},
      {"empty generic list", "<>", none, "impl < > Show for Pair < > {}"},
      {"lifetimes only, callback adds nothing", "<'a>", modify,
       "impl < 'a > Show for Pair < 'a > where {}"},
      {"no generic list: callback skipped, where kept", "where Self: Sized", modify,
       "impl Show for Pair where Self : Sized {}"},
      {"defaults are not printed", "<T = u8, const N: usize>", none,
       "impl < T , const N : usize > Show for Pair < T , N > {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emit(c.generics_and_where, c.settings), c.expected);
  }
}

TEST(ImplForTest, TraitPathIsParsedAndTheTypeNameGetsTheCallSiteSpan) {
  Generator generator(host::Ident("Pair", host::Span{9}), std::nullopt, std::nullopt);
  generator.impl_for("::kestrum::Encode").finish();
  const host::TokenStream out = std::move(generator).finish();
  EXPECT_EQ(out.to_string(), "impl :: kestrum :: Encode for Pair {}");
  // The last tree is the brace group of the body, so the one before it is the type name.
  const host::TokenTree& name = out[out.size() - 2];
  ASSERT_TRUE(name.is_ident("Pair"));
  // The name went in with Span{9}; it comes out at the call site because the block lexes it again
  // from its text.
  EXPECT_EQ(name.span(), host::Span::call_site());
}

// Two impls come from one generator. The first adds `T: Encode` to its copy of the where-clause,
// and the second still prints only `T: Default`, so the edit did not reach the parent.
TEST(ImplForTest, ModifiedWhereClauseBelongsToThisImplOnly) {
  Generator generator = make_generator("Pair", "<T> where T: Default,");
  {
    ImplFor impl = generator.impl_for("Encode");
    EXPECT_TRUE(impl.modify_generic_constraints(
        [](const parse::Generics& generics, parse::GenericConstraints& where) {
          EXPECT_EQ(generics.params.size(), 1u);
          return where.push_constraint(generics.params[0], "Encode");
        }));
    std::move(impl).finish();
  }
  generator.impl_for("Decode").finish();
  EXPECT_EQ(std::move(generator).finish().to_string(),
            "impl < T > Encode for Pair < T > where T : Default , T : Encode {} "
            "impl < T > Decode for Pair < T > where T : Default , {}");
}

// The callback adds a bound and then fails. The error comes back unchanged, but there is no
// rollback: the bound is in the copy already and shows up in the finished block.
TEST(ImplForTest, FailingCallbackPassesItsErrorAndKeepsItsChanges) {
  Generator generator = make_generator("Pair", "<T>");
  {
    ImplFor impl = generator.impl_for("Show");
    Result<void> status = impl.modify_generic_constraints(
        [](const parse::Generics& generics, parse::GenericConstraints& where) {
          EXPECT_TRUE(where.push_constraint(generics.params[0], "Clone"));
          return Result<void>(Error::custom("no bound fits", std::nullopt));
        });
    EXPECT_FALSE(status);
    // EXPECT_FALSE does not stop the test, so this guard keeps error() from being read on a
    // success.
    if (!status) {
      EXPECT_EQ(status.error().message(), "no bound fits");
    }
    std::move(impl).finish();  // on the error path too
  }
  EXPECT_EQ(std::move(generator).finish().to_string(),
            "impl < T > Show for Pair < T > where T : Clone {}");
}

// The builders are opened as second, first and completed as first, second. The output follows
// completion, so a function takes its place when body() is called, not at add_fn().
TEST(ImplForTest, FunctionsAppearInTheOrderTheyWereFinished) {
  Generator generator = make_generator("Pair");
  {
    ImplFor impl = generator.impl_for("Show");
    FnBuilder second = impl.add_fn("second");
    FnBuilder first = impl.add_fn("first");
    EXPECT_TRUE(std::move(first).body([](StreamBuilder& b) { return b.push_parsed("1"); }));
    EXPECT_TRUE(std::move(second).body([](StreamBuilder& b) { return b.push_parsed("2"); }));
    std::move(impl).finish();
  }
  EXPECT_EQ(std::move(generator).finish().to_string(),
            "impl Show for Pair { fn first () { 1 } fn second () { 2 } }");
}

// Both ways of being done make finish() abort, and the single block in the output shows that the
// refused calls emitted nothing.
TEST(ImplForTest, MovedFromOrFinishedBuilderIsDone) {
  Generator generator = make_generator("Pair");
  {
    ImplFor first = generator.impl_for("Show");
    ImplFor second(std::move(first));
    EXPECT_THROW(std::move(first).finish(), host::Abort);
    std::move(second).finish();
    EXPECT_THROW(std::move(second).finish(), host::Abort);
  }
  EXPECT_EQ(std::move(generator).finish().to_string(), "impl Show for Pair {}");
}

// Releasing a builder that was neither finished nor moved from is a broken
// invariant, caught in builds with assertions on.
TEST(ImplForDeathTest, ReleasedUnfinishedAsserts) {
  // This style runs the test again in a fresh process instead of continuing from a fork, which is
  // the sturdier choice if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Generator generator = make_generator("Pair");
  // With NDEBUG set, the macro just runs the statement and expects no death, so the test holds in
  // both kinds of build.
  EXPECT_DEBUG_DEATH({ ImplFor impl = generator.impl_for("Show"); }, "without finish");
}

// The builder starts at a count of 0 and is released during unwinding at 1, so its destructor
// accepts the missing finish() and the generator stays empty.
TEST(ImplForTest, NothingIsEmittedWhileAnAbortUnwinds) {
  Generator generator = make_generator("Pair");
  EXPECT_THROW(
      {
        ImplFor impl = generator.impl_for("Show");
        host::abort_expansion("boom");
      },
      host::Abort);
  EXPECT_TRUE(generator.stream().is_empty());
}

TEST(ImplForTest, TextThatDoesNotLexAtFinishAbortsWithoutAHalfBlock) {
  struct Case {
    const char* name;
    std::string trait;
    std::vector<std::string> trait_generics;
    std::string_view quoted;
  };
  // In the second case `C` lexes and is already in the local block when `Vec<(u8>` fails, so the
  // empty generator checked below shows that partial work is thrown away.
  const Case cases[] = {
      {"trait path", "Show {", {}, "\"Show {\""},
      {"trait generic", "Show", {"C", "Vec<(u8>"}, "\"Vec<(u8>\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Generator generator = make_generator("Pair");
    bool aborted = false;
    try {
      // Declared inside the try block so that the abort unwinds through it; outside, it would be
      // released later with no exception in flight and trip the assertion.
      ImplFor impl = generator.impl_for(c.trait);
      impl.with_trait_generics(c.trait_generics);
      std::move(impl).finish();
    } catch (const host::Abort& abort) {
      aborted = true;
      EXPECT_NE(abort.message().find("internal error"), std::string::npos) << abort.message();
      EXPECT_NE(abort.message().find(c.quoted), std::string::npos) << abort.message();
    }
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(generator.stream().is_empty());
  }
}

TEST(ImplForTest, AppendLifetimesAndGenerics) {
  struct Case {
    std::vector<std::string> lifetimes;
    std::vector<std::string> generics;
    std::string_view expected;
  };
  // Generics are parsed as text, so `Vec<u8>` becomes four tokens, whereas a lifetime is given as
  // a bare name and gets its apostrophe from the builder.
  const Case cases[] = {
      {{}, {}, ""},
      {{"a"}, {}, "< 'a >"},
      {{}, {"Vec<u8>"}, "< Vec < u8 > >"},
      {{"a", "b"}, {"T", "U"}, "< 'a , 'b , T , U >"},
  };
  for (const Case& c : cases) {
    StreamBuilder builder;
    ImplFor::append_lifetimes_and_generics(builder, c.lifetimes, c.generics);
    EXPECT_EQ(builder.stream().to_string(), c.expected);
  }
}

}  // namespace
}  // namespace loomkit::generate
