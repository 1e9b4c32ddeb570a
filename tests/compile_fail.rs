//! Every kind of compile error the derives report, at the token it is about.
//! The expected compiler output sits beside each case in a `.stderr` file;
//! `TRYBUILD=overwrite cargo test --test compile_fail` rewrites them.

#[test]
fn derive_errors() {
    trybuild::TestCases::new().compile_fail("tests/compile_fail/*.rs");
}
