/*
 * Checks function building through the whole path: a generator opens an impl block, the block
 * opens a function builder, and the finished output is compared as text or token by token. The
 * cases cover the signature's shape, errors in the signature or the callback, and builders that
 * are dropped or moved from. In each flow the impl block is finished before the generator, because
 * the block reaches the output only at that point.
 */
#include "loomkit/generate/generate_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loomkit/generate/generate_test_support.h"
#include "loomkit/generate/impl_for.h"

namespace loomkit::generate {
namespace {

using testing::make_generator;

// A function's settings, applied in the order a derive applies them.
struct Signature {
  // The defaults of these fields describe a function with no receiver, generics, arguments or
  // return type, so `{}` in a case yields `fn show () {}`.
  FnSelfArg self_arg = FnSelfArg::NoSelf;
  std::vector<std::pair<std::string, std::vector<std::string>>> generic_deps;
  std::vector<std::pair<std::string, std::string>> args;
  std::optional<std::string> return_type;
};

// The text of `impl Show for S { <the function> }` minus the frame.
std::string function_text(const std::string& name, const Signature& signature,
                          std::string_view body_text) {
  Generator generator = make_generator("S");
  {
    ImplFor impl = generator.impl_for("Show");
    FnBuilder fn = impl.add_fn(name);
    fn.with_self_arg(signature.self_arg);
    // Each call appends one parameter, so the order of the vector is the order in the signature.
    for (const auto& [param, bounds] : signature.generic_deps) fn.with_generic_deps(param, bounds);
    for (const auto& [arg, type] : signature.args) fn.with_arg(arg, type);
    // Leaving the call out is what produces a signature without an arrow.
    if (signature.return_type) fn.with_return_type(*signature.return_type);
    Result<void> status =
        std::move(fn).body([&](StreamBuilder& b) { return b.push_parsed(body_text); });
    // Non-fatal, because gtest's ASSERT macros need a function returning void; after a failure the
    // impl block is still finished and the comparison shows what is left.
    EXPECT_TRUE(status) << status.error().message();
    std::move(impl).finish();
  }
  std::string text = std::move(generator).finish().to_string();
  const std::string_view frame_open = "impl Show for S { ";
  // Text without the expected frame is returned whole, so the caller's comparison fails and prints
  // all of it. The size check keeps the subtraction below from wrapping around.
  if (text.rfind(frame_open, 0) != 0 || text.size() < frame_open.size() + 2) return text;
  // The 2 is the closing ` }`. For `impl Show for S { fn show () {} }`, 33 characters minus the 18
  // of the opening frame and these 2 leaves the 13 of `fn show () {}`.
  return text.substr(frame_open.size(), text.size() - frame_open.size() - 2);
}

TEST(FnBuilderTest, Signatures) {
  struct Case {
    const char* name;
    Signature signature;
    std::string_view body;
    std::string_view expected;
  };
  // The expected texts follow the token printer's spacing: tokens are separated by a space, an
  // empty group prints as `()` or `{}`, and the joint arrow stays in one piece.
  const Case cases[] = {
      {"the show example",
       {FnSelfArg::SelfRef, {{"W", {"Write", "Send"}}}, {{"out", "&mut W"}}, "Result<(), Error>"},
       "Ok(())",
       "fn show < W : Write + Send > ( & self , out : & mut W ) -> Result < () , Error > "
       "{ Ok ( () ) }"},
      {"nothing at all", {}, "", "fn show () {}"},
      {"receiver alone keeps its comma",
       {FnSelfArg::SelfRef, {}, {}, {}},
       "",
       "fn show ( & self , ) {}"},
      {"each receiver",
       {FnSelfArg::MutSelfRef, {}, {{"a", "u8"}}, {}},
       "",
       "fn show ( & mut self , a : u8 ) {}"},
      {"by value",
       {FnSelfArg::SelfValue, {}, {{"a", "u8"}}, {}},
       "",
       "fn show ( self , a : u8 ) {}"},
      {"by mutable value", {FnSelfArg::MutSelfValue, {}, {}, {}}, "", "fn show ( mut self , ) {}"},
      {"no receiver, two arguments",
       {FnSelfArg::NoSelf, {}, {{"a", "u8"}, {"b", "Vec<u8>"}}, {}},
       "",
       "fn show ( a : u8 , b : Vec < u8 > ) {}"},
      {"generic without bounds",
       {FnSelfArg::NoSelf, {{"T", {}}, {"U", {"Copy"}}}, {}, {}},
       "",
       "fn show < T , U : Copy > () {}"},
      {"return type only",
       {FnSelfArg::NoSelf, {}, {}, "Self"},
       "todo!()",
       "fn show () -> Self { todo ! () }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(function_text("show", c.signature, c.body), c.expected);
  }
}

TEST(FnBuilderTest, ArrowIsOneJointOperator) {
  Generator generator = make_generator("S");
  {
    ImplFor impl = generator.impl_for("Show");
    FnBuilder f = impl.add_fn("f");
    f.with_return_type("u8");
    EXPECT_TRUE(std::move(f).body([](StreamBuilder&) { return Result<void>(); }));
    std::move(impl).finish();
  }
  // The impl block's braces are the last token of the output, and their inner stream holds only
  // the function.
  const host::TokenStream out = std::move(generator).finish();
  const host::TokenStream& items = out[out.size() - 1].as_group()->stream();
  // fn f () - > u8 {}
  ASSERT_EQ(items.size(), 7u);
  // Index 3 follows `fn`, `f` and the argument group; the arrow takes two tokens, 3 and 4, before
  // `u8` and the body group make seven.
  ASSERT_TRUE(items[3].is_punct('-'));
  // Joint spacing on `-` is what lets `->` be read as one operator rather than as a minus followed
  // by a greater-than sign.
  EXPECT_EQ(items[3].as_punct()->spacing(), host::Spacing::Joint);
  EXPECT_EQ(items[4].as_punct()->spacing(), host::Spacing::Joint);
}

TEST(FnBuilderTest, FailedBodyAddsNothingAndPassesTheErrorOn) {
  struct Case {
    const char* name;
    Signature signature;
    bool callback_fails;
    std::string_view message;
  };
  // Each text that must not lex has an unbalanced parenthesis: one closed but never opened in
  // `Write)`, one left open in `(u8` and in `Result<((), E>`. They reach a bound, an argument type
  // and the return type, so each place in the signature that passes an error on is exercised.
  const Case cases[] = {
      {"callback error", {}, true, "no body today"},
      {"bound does not lex",
       {FnSelfArg::NoSelf, {{"W", {"Write)"}}}, {}, {}},
       false,
       "PushParseError { error: LexError, code: \"Write)\" }"},
      {"argument type does not lex",
       {FnSelfArg::SelfRef, {}, {{"a", "(u8"}}, {}},
       false,
       "code: \"(u8\""},
      {"return type does not lex",
       {FnSelfArg::NoSelf, {}, {}, "Result<((), E>"},
       false,
       "code: \"Result<((), E>\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Generator generator = make_generator("S");
    {
      ImplFor impl = generator.impl_for("Show");
      FnBuilder fn = impl.add_fn("broken");
      fn.with_self_arg(c.signature.self_arg);
      for (const auto& [param, bounds] : c.signature.generic_deps)
        fn.with_generic_deps(param, bounds);
      for (const auto& [arg, type] : c.signature.args) fn.with_arg(arg, type);
      if (c.signature.return_type) fn.with_return_type(*c.signature.return_type);
      bool called = false;
      Result<void> status = std::move(fn).body([&](StreamBuilder& b) -> Result<void> {
        called = true;
        // Pushed before the failure on purpose: if a failed body were kept, `partial` would show
        // up in the final text.
        KESTRUM_TRY(b.push_parsed("partial"));
        if (c.callback_fails) return Error::custom("no body today", std::nullopt);
        return Result<void>();
      });
      EXPECT_FALSE(status);
      if (!status) {
        // A substring search, since some cases give only the part of the message that quotes the
        // offending code.
        EXPECT_NE(status.error().message().find(c.message), std::string::npos)
            << status.error().message();
      }
      EXPECT_EQ(called, c.callback_fails);  // a broken signature fails before the body
      // The same impl block must still accept a function after the failure; the final text then
      // proves that `kept` is there and `broken` is not.
      EXPECT_TRUE(impl.add_fn("kept").body([](StreamBuilder&) { return Result<void>(); }));
      std::move(impl).finish();
    }
    EXPECT_EQ(std::move(generator).finish().to_string(), "impl Show for S { fn kept () {} }");
  }
}

TEST(FnBuilderTest, DroppedOrMovedFromBuilderAddsNothing) {
  Generator generator = make_generator("S");
  {
    ImplFor impl = generator.impl_for("Show");
    { FnBuilder dropped = impl.add_fn("dropped"); }
    // The function must appear once although two builders carried its name: the move hands the
    // parent over, and only `moved` can still add to it.
    FnBuilder original = impl.add_fn("moved");
    FnBuilder moved(std::move(original));
    EXPECT_TRUE(std::move(moved).body([](StreamBuilder&) { return Result<void>(); }));
    // Using the moved-from builder is deliberate. Its parent is null, so `body` aborts, which a
    // test sees as a thrown `host::Abort`.
    EXPECT_THROW((void)std::move(original).body([](StreamBuilder&) { return Result<void>(); }),
                 host::Abort);
    std::move(impl).finish();
  }
  EXPECT_EQ(std::move(generator).finish().to_string(), "impl Show for S { fn moved () {} }");
}

TEST(FnBuilderTest, ReceiverTokens) {
  // No receiver is an empty optional rather than an empty stream, which is how the argument list
  // knows to leave out the comma.
  EXPECT_FALSE(into_token_tree(FnSelfArg::NoSelf).has_value());
  std::optional<StreamBuilder> receiver = into_token_tree(FnSelfArg::MutSelfRef);
  ASSERT_TRUE(receiver.has_value());
  const host::TokenStream& tokens = receiver->stream();
  // Exactly three tokens: the comma after a receiver belongs to the argument list and is not part
  // of the receiver.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_TRUE(tokens[0].is_punct('&'));
  EXPECT_EQ(tokens[0].as_punct()->spacing(), host::Spacing::Alone);
  EXPECT_TRUE(tokens[1].is_ident("mut"));
  EXPECT_TRUE(tokens[2].is_ident("self"));
}

}  // namespace
}  // namespace loomkit::generate
