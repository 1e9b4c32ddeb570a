enum E<'a, T> { Text(&'a str), Value { v: T } }
