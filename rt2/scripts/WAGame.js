// The mini-game API ("vorel://native/WAGame.js"), run in runtime modes 1
// and 2. This build does not carry it yet: the script keeps its place in
// the bundle, between the XML parser and the web adapter, and defines
// nothing.
