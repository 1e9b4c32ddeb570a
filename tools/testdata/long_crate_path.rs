/// A runtime re-exported under a longer path: an arm's struct no longer fits after its call.
#[kestrum(crate = "codec::runtime")]
enum Choice { No, Yes(u8) }
