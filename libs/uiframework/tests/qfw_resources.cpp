// The test skins' resource library: pictures only, no code of its own.
