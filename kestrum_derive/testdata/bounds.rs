#[kestrum(bounds = "T: X")]
struct B<'a, T> where T: Default { t: &'a T }
