enum Shape<T> { Empty, Circle(T, u32), Rect { w: T, #[kestrum(with_serde)] h: f64 } }
