// Anchor for the precompiled headers that the libraries and the tests share.
