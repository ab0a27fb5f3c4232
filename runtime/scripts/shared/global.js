// Module 2: the global object (the page's window).
'use strict';
module.exports = vorel_native.global;
