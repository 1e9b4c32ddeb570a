struct Point<'a, T: Clone> where T: Default { x: T, #[kestrum(with_serde)] label: &'a str }
