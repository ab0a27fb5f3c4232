// The last file of the web adapter: runs its entry module, which installs
// everything on the global object.
__vorelStart('main');
