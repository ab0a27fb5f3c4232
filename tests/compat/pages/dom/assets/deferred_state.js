log('deferred script: readyState ' + document.readyState + ', canvas found ' + !!document.getElementById('screen'));
