// The last file of a built-in script: runs its entry module, which installs
// everything on the global object.
__vorelStart('main');
