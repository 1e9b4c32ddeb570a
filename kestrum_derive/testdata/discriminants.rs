enum Level { Low = -1, Mid, High = 7 }
