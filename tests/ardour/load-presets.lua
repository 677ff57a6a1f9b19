-- Run by load-presets.sh through ardour7-lua: makes a session on Ardour's dummy backend with one
-- stereo track and Glazewheel on it, then loads each preset named on the command line with
-- Ardour's own preset loading and waits for Ardour to show its values.
--   ardour7-lua load-presets.lua SESSION_FOLDER [LABEL RATE DEPTH FEEDBACK MIX]...
-- Values are in the parameters' own units; Ardour shows a VST3 parameter's normalised value.

local componentId = "ABCDEF019182FAEB516C666E477A7768"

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

ARDOUR.config ():set_hide_dummy_backend (false)
assert (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "Ardour has no dummy backend")
assert (create_session (arg[1], "presets", 48000), "Ardour cannot make a session in " .. arg[1])

local track = Session:new_audio_track (2, 2, nil, 1, "Flanged", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (Session, componentId, ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Ardour does not find Glazewheel among its VST3 plug-ins")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "Ardour cannot put Glazewheel on a track")
local plugin = proc:to_insert ():plugin (0)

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

local listed = {}
for preset in plugin:get_info ():get_presets (true):iter () do listed[preset.label] = true end

local function shown ()
	local values = {}
	for i, p in ipairs (parameters) do
		values[i] = ARDOUR.LuaAPI.get_processor_param (proc, p.control, true)
	end
	return values
end

for at = 2, #arg, 5 do
	local label = arg[at]
	assert (listed[label], "Ardour does not list the preset " .. label .. " among the user's")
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

close_session ()
say ("all presets loaded")
