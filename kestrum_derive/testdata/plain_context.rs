#[kestrum(decode_context = "Ctx", bounds = "this is never parsed")]
struct Unit;
