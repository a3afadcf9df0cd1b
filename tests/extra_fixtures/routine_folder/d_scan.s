// Lower-case .s is not preprocessed, so it is no routine file either.
