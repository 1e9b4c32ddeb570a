struct G<T, U> { t: T, u: U }
