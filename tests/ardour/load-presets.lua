-- Run by load-presets.sh through ardour7-lua or ardour8-lua: makes a session on Ardour's dummy
-- backend with one stereo track and Glazewheel on it, as a VST3 and as an LV2, and with Ardour's
-- own preset loading
--   * loads each VST3 preset named on the command line, from the user's preset folder, and waits
--     for Ardour to show its values;
--   * applies each LV2 preset of that name from the bundle, on an instance of its own, whose four
--     controls then read the preset's values; saves the session and prints the state that Ardour
--     saved for each instance, for load-presets.sh; reloads the session, where each instance's
--     controls read the values again; and loads it once more as a session saved before the
--     parameters were ports holds it (the plug-in's state and its bypass and free-wheeling ports
--     only), saves it again and prints each instance's state once more.
--   ardourN-lua load-presets.lua SESSION_FOLDER [LABEL RATE DEPTH FEEDBACK MIX]...
-- Values are in the parameters' own units; Ardour shows a VST3 parameter's normalised value and an
-- LV2 control port's value.

local componentId = "ABCDEF019182FAEB516C666E477A7768"
local lv2Uri = "https://quillfen.invalid/plugins/glazewheel"

-- Each parameter's label, range and skew, as the plug-in's documentation gives them.
local parameters = {
	{ label = "Rate (Hz)", minimum = 0.05, maximum = 5, skew = 0.5 },
	{ label = "Depth (%)", minimum = 0, maximum = 100, skew = 1 },
	{ label = "Feedback (%)", minimum = -90, maximum = 90, skew = 1 },
	{ label = "Mix (%)", minimum = 0, maximum = 100, skew = 1 },
}

local function say (text)
	print (text)
	io.stdout:flush ()
end

local function normalised (p, value)
	return ((value - p.minimum) / (p.maximum - p.minimum)) ^ p.skew
end

local labels = {}
for at = 2, #arg, 5 do labels[#labels + 1] = arg[at] end

-- The labels of a list of Ardour's preset records, sorted, as one line.
local function listed (presets, user)
	local found = {}
	for preset in presets:iter () do
		if preset.user == user and preset.label ~= "" then found[#found + 1] = preset.label end
	end
	table.sort (found)
	return table.concat (found, ", ")
end

local function expectedLabels ()
	local sorted = {}
	for i, label in ipairs (labels) do sorted[i] = label end
	table.sort (sorted)
	return table.concat (sorted, ", ")
end

ARDOUR.config ():set_hide_dummy_backend (false)
assert (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "Ardour has no dummy backend")
assert (create_session (arg[1], "presets", 48000), "Ardour cannot make a session in " .. arg[1])

local track = Session:new_audio_track (2, 2, nil, 1, "Flanged", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

local function addPlugin (id, kind, what)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
	assert (not proc:isnil (), "Ardour does not find Glazewheel among its " .. what .. " plug-ins")
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "Ardour cannot put Glazewheel on a track")
	return proc, proc:to_insert ():plugin (0)
end

--------------------------------------------------------------------------------
-- VST3: the user's preset files, listed by Ardour under their file names.
local proc, plugin = addPlugin (componentId, ARDOUR.PluginType.VST3, "VST3")

-- Which of Ardour's control inputs each parameter is.
local n = 0
for j = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
		for _, p in ipairs (parameters) do
			if plugin:parameter_label (j) == p.label then p.control = n end
		end
		n = n + 1
	end
end

for _, p in ipairs (parameters) do
	assert (p.control, "Ardour shows no parameter " .. p.label)
end

local vst3Listed = listed (plugin:get_info ():get_presets (true), true)
say ("Ardour lists the VST3 presets " .. vst3Listed)
assert (vst3Listed == expectedLabels (), "Ardour lists other VST3 presets than " .. expectedLabels ())

local function shown ()
	local values = {}
	for i, p in ipairs (parameters) do
		values[i] = ARDOUR.LuaAPI.get_processor_param (proc, p.control, true)
	end
	return values
end

for at = 2, #arg, 5 do
	local label = arg[at]
	local record = plugin:preset_by_uri ("VST3-S:" .. componentId .. ":" .. label)
	assert (record and record.valid, "Ardour finds no preset " .. label)

	say ("loading preset " .. label)
	assert (plugin:load_preset (record), "Ardour could not load the preset " .. label)
	say ("loaded preset " .. label)

	-- Ardour reads the values again when the plug-in asks it to, just after the load.
	local expected, values, waited = {}, nil, 0
	for i, p in ipairs (parameters) do expected[i] = normalised (p, tonumber (arg[at + i])) end

	repeat
		values = shown ()
		local same = true
		for i = 1, #parameters do
			if math.abs (values[i] - expected[i]) > 1e-6 then same = false end
		end
		if same then break end
		ARDOUR.LuaAPI.usleep (10000)
		waited = waited + 10
	until waited > 5000

	local function check (when)
		for i, p in ipairs (parameters) do
			assert (math.abs (values[i] - expected[i]) <= 1e-6,
			        string.format ("%s loading %s, Ardour shows %s at %.9f, not %.9f (%s)", when, label, p.label, values[i], expected[i], arg[at + i]))
		end
	end

	check ("after")

	-- And they stay, while the engine runs the plug-in: nothing sends it the values from before.
	ARDOUR.LuaAPI.usleep (100000)
	values = shown ()
	check ("100 ms after")
	say ("preset " .. label .. " in place")
end

--------------------------------------------------------------------------------
-- LV2: the bundle's factory presets, listed by Ardour under their labels, each applied to an
-- instance of its own; the session then saves each instance's state in a folder of its own.
local _, lv2 = addPlugin (lv2Uri, ARDOUR.PluginType.LV2, "LV2")
local lv2Presets = lv2:get_info ():get_presets (false)
local lv2Listed = listed (lv2Presets, false)
say ("Ardour lists the LV2 factory presets " .. lv2Listed)
assert (lv2Listed == expectedLabels (), "Ardour lists other LV2 factory presets than " .. expectedLabels ())

-- Which of Ardour's controls (every control port, its outputs too) each parameter's port is: the
-- port has the parameter's name less its unit.
local lv2Controls, c = {}, 0
for j = 0, lv2:parameter_count () - 1 do
	if lv2:parameter_is_control (j) then
		for i, p in ipairs (parameters) do
			if lv2:parameter_label (j) .. " (" == p.label:sub (1, #lv2:parameter_label (j) + 2) then lv2Controls[i] = c end
		end
		c = c + 1
	end
end

for i, p in ipairs (parameters) do
	assert (lv2Controls[i], "Ardour shows no LV2 control for " .. p.label)
end

-- Each LV2 control reads the preset's value (a float of the plug-in's: 0.07 is 0.07000000029).
local function checkLv2Controls (proc, at, when)
	for i, p in ipairs (parameters) do
		local value, expected = ARDOUR.LuaAPI.get_processor_param (proc, lv2Controls[i], true), tonumber (arg[at + i])
		assert (math.abs (value - expected) <= 1e-5 * math.max (1, math.abs (expected)),
		        string.format ("%s, Ardour's LV2 control %s reads %.9f, not %s", when, p.label, value, arg[at + i]))
	end
end

local applied = {}
for at = 2, #arg, 5 do
	local label = arg[at]
	local uri
	for preset in lv2Presets:iter () do
		if preset.label == label then uri = preset.uri end
	end
	local instance, plug = addPlugin (lv2Uri, ARDOUR.PluginType.LV2, "LV2")
	local record = plug:preset_by_uri (uri)
	assert (record and record.valid, "Ardour finds no LV2 preset " .. label)
	assert (plug:load_preset (record), "Ardour could not apply the LV2 preset " .. label)
	checkLv2Controls (instance, at, "after applying the LV2 preset " .. label)
	applied[#applied + 1] = { label = label, at = at, id = instance:to_stateful ():id ():to_s () }
end
say ("the LV2 controls read each preset's values")

local function saveAndPrintStates (what)
	Session:save_state ("", false, false, false, false, false)

	for _, a in ipairs (applied) do
		local path = Session:path () .. "/plugins/" .. a.id .. "/state1/state.ttl"
		local file = assert (io.open (path), "Ardour saved no state for the LV2 preset " .. a.label .. " at " .. path)
		local text = file:read ("*a")
		file:close ()
		local state = text:match ("StateString> \"([^\"]*)\"")
		assert (state, "the state Ardour saved for the LV2 preset " .. a.label .. " holds no state string")
		say (what .. a.label .. " holds " .. state)
	end
end

-- The instances of a session as Ardour loaded it, by their IDs.
local function loadedInstances ()
	local found = {}
	local route = Session:route_by_name ("Flanged")
	assert (not route:isnil (), "the reloaded session has no track Flanged")
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		found[proc:to_stateful ():id ():to_s ()] = proc
		i = i + 1
	end
	return found
end

saveAndPrintStates ("lv2 preset ")
local sessionFolder, sessionName = Session:path (), Session:name ()
close_session ()

assert (load_session (sessionFolder, sessionName), "Ardour cannot load the saved session again")
local reloaded = loadedInstances ()
for _, a in ipairs (applied) do
	assert (reloaded[a.id], "the reloaded session has no instance for the LV2 preset " .. a.label)
	checkLv2Controls (reloaded[a.id], a.at, "after reloading the session with the LV2 preset " .. a.label)
end
say ("the LV2 controls read each preset's values after reloading the session")
close_session ()

-- The session as one saved before the parameters were ports holds it: without their ports' values.
local sessionFile = sessionFolder .. "/" .. sessionName .. ".ardour"
local file = assert (io.open (sessionFile))
local xml = file:read ("*a")
file:close ()
local removed = 0
xml = xml:gsub ('%s*<Port symbol="(%a+)" value="[^"]*"/>', function (symbol)
	if symbol == "rate" or symbol == "depth" or symbol == "feedback" or symbol == "mix" then
		removed = removed + 1
		return ""
	end
end)
-- Four for each instance: the presets', and the one they were listed with.
assert (removed == 4 * (#applied + 1), "the session holds " .. removed .. " values of the parameters' ports, not " .. 4 * (#applied + 1))
file = assert (io.open (sessionFile, "w"))
file:write (xml)
file:close ()

assert (load_session (sessionFolder, sessionName), "Ardour cannot load the session without the parameters' ports")
saveAndPrintStates ("without its ports, lv2 preset ")
close_session ()
say ("all presets loaded")
