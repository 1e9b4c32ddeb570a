enum M<'a, T, const N: usize> { A(&'a [T; N]) }
