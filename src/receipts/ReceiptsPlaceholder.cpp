// Receipt windows live here.
