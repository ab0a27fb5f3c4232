// Module 0: the vorel_native object, through which everything below reaches
// the runtime.
'use strict';
module.exports = vorel_native;
