// A routine file in C++.
