#[kestrum(bounds = "")]
struct G<T, U> where T: Copy { t: T, u: U }
