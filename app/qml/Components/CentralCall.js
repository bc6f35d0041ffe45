// The one way the interface calls a controller command. A name the controller does not have (a
// feature whose controller side has not landed, or a slip) writes one diagnostic line, the first time
// it is called, and answers undefined, so the caller carries on with its next step.
.pragma library

var reported = ({})

function invoke(central, name, ...args) {
    if (central && typeof central[name] === "function")
        return central[name](...args)
    if (central && !reported[name]) {
        reported[name] = true
        console.info("The controller has no command " + name + "; the call was skipped")
    }
    return undefined
}
